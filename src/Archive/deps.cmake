# The data archive is built on the base library; its file-system layer reaches
# files through the platform procedures and adds to the crash report (Main).
xq_library_deps(XqBase XqPlatform XqMain)
