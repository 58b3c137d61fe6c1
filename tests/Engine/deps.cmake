# MP3 decoder tests: libmp3lame makes the test streams, libmpg123 is the
# reference decoder. Test-only; the program links neither.
find_library(XQ_MP3LAME mp3lame REQUIRED)
find_library(XQ_MPG123 mpg123 REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE ${XQ_MP3LAME} ${XQ_MPG123})
