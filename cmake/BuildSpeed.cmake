# The linker: lld, else gold. The programs carry large debug information, and either links them
# faster than the default linker (lld: a sixth less processor time on the plug-in, and it links on
# several threads).
find_program(Q3_LLD ld.lld)
if(Q3_LLD)
  set(q3_linker_default lld)
else()
  set(q3_linker_default gold)
endif()
set(Q3_LINKER ${q3_linker_default} CACHE STRING "The linker (-fuse-ld): lld, gold or bfd")
add_link_options(-fuse-ld=${Q3_LINKER})
