# The engine is built on the base library; sound also reads the platform's
# clock, and sound and text fill the start-up driver's service table.
xq_library_deps(XqArchive XqMain XqPlatform XqBase)
