# The engine is built on the base library; sound also reads the platform's
# clock, and sound and text fill the start-up driver's service table.
# The agent world runs the protocol blocks' timers and takes the game connection.
xq_library_deps(XqNet XqArchive XqMain XqPlatform XqBase)
