# The base library calls no other library of ours.
xq_library_deps()
