# The item client: the protocol block it serves and the composer it owns
# (src/Net/Proto), the text system and the agent world's kinds and timers
# (src/Engine), game events and constant tables (src/Client), and the agent
# view (src/Game: the program links the real one, tests the recorder).
xq_library_deps(XqClient XqEngine XqNet)
# The item protocol's generated client interface (ItemProto.h).
target_include_directories(${XQ_LIB} PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB} XqNet)
# The text system's header and the item names' (src/Net/Proto) define some of
# the same names: the file that uses the text system compiles alone.
xq_source_alone(Item/ItCliText.cpp)
