# Runs at install time: one desktop entry per program, from the list the
# build wrote from the registry (name, what it shows). The entry starts the
# launcher by its full installed path, so it works under any prefix.
# Set before: mode13_program_list, mode13_bindir, mode13_applications_dir.

set(launcher "${CMAKE_INSTALL_PREFIX}/${mode13_bindir}/mode13")
# An Exec argument with a reserved character is quoted, and inside the quotes
# " ` $ \ are escaped; then the key's own escaping doubles every backslash.
if(NOT launcher MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" launcher "${launcher}")
  set(launcher "\"${launcher}\"")
endif()
string(REPLACE "\\" "\\\\" launcher "${launcher}")
string(REPLACE "%" "%%" launcher "${launcher}")

set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${mode13_applications_dir}")
file(MAKE_DIRECTORY "${dir}")
file(STRINGS "${mode13_program_list}" lines ENCODING UTF-8)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([a-z0-9_]+)[^\t]*\t(.*)$" matched "${line}")
  if(NOT matched)
    message(FATAL_ERROR "${mode13_program_list}: cannot read the line '${line}'")
  endif()
  set(program "${CMAKE_MATCH_1}")
  # A desktop's menu shows the comment as a sentence.
  string(SUBSTRING "${CMAKE_MATCH_2}" 0 1 first)
  string(SUBSTRING "${CMAKE_MATCH_2}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(file "${dir}/mode13-${program}.desktop")
  message(STATUS "Installing: ${file}")
  file(WRITE "${file}" "[Desktop Entry]
Type=Application
Name=mode13 ${program}
GenericName=VGA demonstration
Comment=${first}${rest}
Exec=${launcher} ${program}
Icon=mode13-${program}
StartupWMClass=mode13-${program}
Terminal=false
Categories=Game;Amusement;
Keywords=VGA;demo;demoscene;mode 13h;
")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
endforeach()
