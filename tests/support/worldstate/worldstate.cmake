# The world-state test support, without GoogleTest so that fuzz targets link it too:
#   XqAvRecorder     the recording agent view (avrecorder/): it defines the
#                    agent view's names, so a binary links it in place of the
#                    real view XqAgentView, never beside it (the
#                    whole-archive link would refuse the second definitions);
#   XqWorldStateKit  the event recorder, the map stub and the download
#                    recorder; the fixtures (WsKit.h, WsLoopback.h) are headers
#                    over the core's XqWorldStateFixture (support.cmake).
include_guard(GLOBAL)
file(GLOB xq_av_recorder CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/worldstate/avrecorder/*.cpp)
add_library(XqAvRecorder STATIC ${xq_av_recorder})
target_include_directories(XqAvRecorder PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
xq_test_target_options(XqAvRecorder)

file(GLOB xq_ws_kit CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/worldstate/*.cpp)
add_library(XqWorldStateKit STATIC ${xq_ws_kit})
target_include_directories(XqWorldStateKit PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
xq_test_target_options(XqWorldStateKit)
# The map stub stands in for the map's side of the mission block (MissionProto.h).
target_include_directories(XqWorldStateKit PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(XqWorldStateKit XqNet)
