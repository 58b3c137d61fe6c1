# The agent view's suites link the null view (its own library) and, for the
# fatal assertion and the heap, the start-up driver.
list(APPEND XQ_TEST_LIBS XqAvNull XqMain)
