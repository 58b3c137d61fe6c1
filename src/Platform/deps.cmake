# The platform layer is built on the base library and the host layer's services.
xq_library_deps(XqBase XqHost)
