# Until the base library declares the fatal assertion, the heap and the OS calls
# it needs and the layers above fill them, it calls src/Main and src/Platform
# directly, so every suite that links it links them (and, through them, everything).
list(APPEND XQ_TEST_LIBS XqMain)
