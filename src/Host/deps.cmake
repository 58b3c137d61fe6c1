# The crash report names functions through the dynamic symbol table, so every
# program that links the host layer exports its symbols.
target_link_options(${XQ_LIB} INTERFACE -rdynamic)
