# The settings of a build that name the maker's servers: its web site, its store, its
# contact and donation pages, and the problem report's access key. They go into one
# generated header in the build tree (BuildSettings.h), never into the sources, and
# are all empty unless given, e.g. cmake -DQUILLMOX_SITE_HOST=www.example.com.
# Each is checked here, so the header can hold them as they are.

set(QUILLMOX_SITE_HOST "" CACHE STRING "Host name of the maker's web site (manuals, product page, updates)")
set(QUILLMOX_STORE_HOST "" CACHE STRING "Host name of the maker's store")
set(QUILLMOX_CONTACT_PAGE "" CACHE STRING "https address of the maker's contact page")
set(QUILLMOX_DONATION_PAGE "" CACHE STRING "https address of the maker's donation page")
set(QUILLMOX_REPORT_KEY "" CACHE STRING "Access key of the problem report: 32 lowercase hexadecimal digits")
mark_as_advanced(QUILLMOX_REPORT_KEY)

set(quillmox_host_name "[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*")

foreach(setting IN ITEMS QUILLMOX_SITE_HOST QUILLMOX_STORE_HOST)
    if(NOT "${${setting}}" STREQUAL "" AND NOT "${${setting}}" MATCHES "^${quillmox_host_name}$")
        message(FATAL_ERROR "${setting} must be a lowercase host name alone (such as www.example.com), "
                            "without a scheme, port or path.")
    endif()
endforeach()

# Only characters an address needs, none that would end the header's text.
foreach(setting IN ITEMS QUILLMOX_CONTACT_PAGE QUILLMOX_DONATION_PAGE)
    if(NOT "${${setting}}" STREQUAL ""
       AND NOT "${${setting}}" MATCHES "^https://${quillmox_host_name}(/[A-Za-z0-9._~/?#!$&'()*+,;=%:@-]*)?$")
        message(FATAL_ERROR "${setting} must be an https address on a lowercase host name, without a port, "
                            "blanks, quotes or backslashes.")
    endif()
endforeach()

# The key itself is never printed.
if(NOT "${QUILLMOX_REPORT_KEY}" STREQUAL "" AND NOT "${QUILLMOX_REPORT_KEY}" MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "QUILLMOX_REPORT_KEY must be 32 lowercase hexadecimal digits.")
endif()
string(LENGTH "${QUILLMOX_REPORT_KEY}" quillmox_key_length)
if(NOT quillmox_key_length EQUAL 0 AND NOT quillmox_key_length EQUAL 32)
    message(FATAL_ERROR "QUILLMOX_REPORT_KEY must be 32 lowercase hexadecimal digits.")
endif()

set(QUILLMOX_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in" "${QUILLMOX_GENERATED_DIR}/BuildSettings.h" @ONLY)
