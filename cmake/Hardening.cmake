# The hardening Debian builds its own packages with: fortified libc calls, a
# strong stack protector, stack-clash and control-flow protection, format
# checks, a position-independent executable and relocations made read-only
# after start-up (RELRO + BIND_NOW). Every target of our own links
# lendvault_warnings, which carries these too; tests/packaging checks the
# program for them.
option(LENDVAULT_HARDENING "Build with the hardening flags of Debian's packages" ON)

add_library(lendvault_hardening INTERFACE)

if(LENDVAULT_HARDENING AND NOT MSVC)
    include(CheckCXXCompilerFlag)
    include(CheckLinkerFlag)
    include(CheckPIESupported)

    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)

    # -Werror=format-security is refused without -Wformat.
    set(CMAKE_REQUIRED_FLAGS -Wformat)
    set(flags -fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat -Werror=format-security)
    # MinGW's GCC 12 takes the stack-clash flag and then fails with an
    # internal compiler error (in seh_emit_stackalloc) on any function with
    # a large stack frame; Windows probes each new stack page itself.
    if(MINGW)
        list(REMOVE_ITEM flags -fstack-clash-protection)
    endif()
    foreach(flag IN LISTS flags)
        string(MAKE_C_IDENTIFIER "LENDVAULT_HAS${flag}" have)
        check_cxx_compiler_flag(${flag} ${have})
        if(${have})
            target_compile_options(lendvault_hardening INTERFACE ${flag})
        endif()
    endforeach()
    unset(CMAKE_REQUIRED_FLAGS)
    # MinGW-w64 keeps the stack protector's runtime (and the fortified
    # calls') in libssp, which the driver links only when told so at link
    # time; glibc has both built in.
    if(MINGW AND LENDVAULT_HAS_fstack_protector_strong)
        target_link_options(lendvault_hardening INTERFACE -fstack-protector-strong)
    endif()

    # glibc fortifies only optimised code and warns otherwise, which -Werror
    # turns into a failed Debug build. The sanitizers intercept the same
    # calls themselves. Undefined first: some compilers predefine it.
    if(NOT LENDVAULT_SANITIZE AND NOT LENDVAULT_BUILD_FUZZ)
        target_compile_options(lendvault_hardening INTERFACE
            $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>)
    endif()

    foreach(flag IN ITEMS "LINKER:-z,relro" "LINKER:-z,now")
        string(MAKE_C_IDENTIFIER "LENDVAULT_LINKS${flag}" have)
        check_linker_flag(CXX "${flag}" ${have})
        if(${have})
            target_link_options(lendvault_hardening INTERFACE "${flag}")
        endif()
    endforeach()
endif()
