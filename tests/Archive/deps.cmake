# The archive's fakes: a disk in memory, archive images and the invariant checker.
target_link_libraries(${XQ_TEST} PRIVATE XqTestArchiveFakes)
