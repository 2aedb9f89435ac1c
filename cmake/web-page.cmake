# cmake -DMODULE=fundpoke.wasm -DWEB=web/ -DOUT=fundpoke.html -DVERSION=V -P web-page.cmake:
# the page, with the module inlined in base64 beside the scripts, and a Content-Security-Policy
# that lets exactly this script and this style run and nothing else load.
cmake_minimum_required(VERSION 3.25)

# Base64 of the hex digits in HEX, into OUT_VAR.
function(base64_of_hex hex out_var)
    set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
    string(LENGTH "${hex}" digits)
    set(out "")
    set(at 0)
    while(at LESS digits)
        math(EXPR left "${digits} - ${at}")
        set(take 6)
        if(left LESS 6)
            set(take ${left})
        endif()
        string(SUBSTRING "${hex}" ${at} ${take} group)
        math(EXPR bytes "${take} / 2")
        # The group as a 24-bit number, padded with zero bytes.
        if(bytes EQUAL 1)
            string(APPEND group "0000")
        elseif(bytes EQUAL 2)
            string(APPEND group "00")
        endif()
        math(EXPR value "0x${group}")
        foreach(shift 18 12 6 0)
            math(EXPR index "(${value} >> ${shift}) & 63")
            string(SUBSTRING "${alphabet}" ${index} 1 letter)
            string(APPEND out "${letter}")
        endforeach()
        if(bytes EQUAL 1)
            string(REGEX REPLACE "..$" "==" out "${out}")
        elseif(bytes EQUAL 2)
            string(REGEX REPLACE ".$" "=" out "${out}")
        endif()
        math(EXPR at "${at} + 6")
    endwhile()
    set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

file(READ ${MODULE} module_hex HEX)
base64_of_hex("${module_hex}" module_base64)
file(READ ${WEB}/fundpoke.js runner)
file(READ ${WEB}/page.js page_script)
# The scripts go in without their whole-line // comments and their lines' leading indentation,
# so that the page stays small. No string or template literal in them spans lines: nothing in
# one is touched.
foreach(name runner page_script)
    string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" ${name} "\n${${name}}")
    string(REGEX REPLACE "\n[ \t]+" "\n" ${name} "${${name}}")
    string(SUBSTRING "${${name}}" 1 -1 ${name})
endforeach()
file(READ ${WEB}/page.css style)
file(READ ${WEB}/page.html page)
set(script "${runner}\nconst kModule = '${module_base64}';\n${page_script}")

string(SHA256 script_digest "${script}")
base64_of_hex(${script_digest} script_hash)
string(SHA256 style_digest "${style}")
base64_of_hex(${style_digest} style_hash)

# Substituted in a fixed order, and the texts put in last, so that nothing in them is read as a
# placeholder.
string(REPLACE "@SCRIPT_HASH@" "${script_hash}" page "${page}")
string(REPLACE "@STYLE_HASH@" "${style_hash}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
file(WRITE ${OUT} "${page}")
