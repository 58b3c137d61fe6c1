# The fatal assertion and the heap that every library calls are implemented in
# src/Main (and the test main swaps the assertion's hook), so the suite links
# the start-up driver and, through it, the layers below.
list(APPEND XQ_TEST_LIBS XqMain)
