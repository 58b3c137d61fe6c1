# The engine is built on the base library.
xq_library_deps(XqBase)
