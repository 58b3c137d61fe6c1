# The stand-in music plug-in, one build per variant, each as the library the
# sound system looks for in its own folder under ${XQ_MUSIC_PLUGIN_DIR}:
#   ok          all eight entry points, initialises;
#   initfails   ArtistryInitialize answers 0;
#   novolume    ArtistryGetVolume missing;
#   nologging   ArtistrySetLogging missing.
# Test-only: nothing of the program links or ships it.
set(XQ_MUSIC_PLUGIN_DIR ${CMAKE_BINARY_DIR}/musicplugin)
set(XQ_MUSIC_PLUGIN_TARGETS "")
foreach(variant ok initfails novolume nologging)
  set(target XqMusicPlugin_${variant})
  add_library(${target} MODULE ${XQ_SUPPORT_DIR}/musicplugin/StandInPlugin.cpp)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ds_Harrowmere
                        LIBRARY_OUTPUT_DIRECTORY ${XQ_MUSIC_PLUGIN_DIR}/${variant}
                        CXX_VISIBILITY_PRESET hidden)
  string(TOUPPER ${variant} upper)
  target_compile_definitions(${target} PRIVATE STAND_IN_${upper})
  list(APPEND XQ_MUSIC_PLUGIN_TARGETS ${target})
endforeach()
