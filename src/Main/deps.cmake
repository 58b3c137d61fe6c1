# The start-up driver runs the platform layer and reports through the host layer.
xq_library_deps(XqPlatform XqBase XqHost)
