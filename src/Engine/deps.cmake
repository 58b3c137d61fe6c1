# The engine is built on the base library; sound also reads the platform's
# clock, and sound and text fill the start-up driver's service table.
# The agent world runs the protocol blocks' timers and takes the game connection.
xq_library_deps(XqNet XqArchive XqMain XqPlatform XqBase)

# What each part of the engine calls in the others (a part links alone in the
# ThreadSanitizer suite, so a call into a part missing here fails that link).
xq_part_deps(Agent Map Path Props Environment Graphics Model Services Image Sound Text)
xq_part_deps(Controls Frame Graphics Direct3D9 Model Sound Text Image Services)
xq_part_deps(Direct3D9 Graphics Image Services)
xq_part_deps(Environment Map Graphics Image Services Sound)
xq_part_deps(Frame Graphics Direct3D9 Text Image Services)
xq_part_deps(Graphics Image Services)
xq_part_deps(Map Model Graphics Image Services Sound Text)
xq_part_deps(Model Graphics Image Services Sound Text)
xq_part_deps(Path Map Props Graphics Services)
xq_part_deps(Props Map Path Environment Model Graphics Image Services Sound Text)

# The agent world implements the agent protocol's generated client (AgProto.h).
target_include_directories(${XQ_LIB}Agent PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}Agent XqNet)

# The map's side of the mission block implements the mission protocol's MsWorld (MissionMsgApi.h).
target_include_directories(${XQ_LIB}Environment PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}Environment XqNet)

# The silent sound device defines the sound system's voice type as the real
# device does, each for itself: it compiles alone.
xq_source_alone(Engine/Sound/SndMuteDev.cpp)
