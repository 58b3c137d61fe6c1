# The data archive is built on the base library.
xq_library_deps(XqBase)
