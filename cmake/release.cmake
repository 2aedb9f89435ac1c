# The release's facts, kept in one place each: the version in docs/debian/changelog (read by
# CMakeLists.txt), and the release's date here, as the time stamp that every shipped file and
# archive entry carries, so that two builds of one commit give the same bytes. The changelog and
# the man page state both in words; configure checks that they agree.
set(FUNDPOKE_RELEASE_DATE 1797940800)

set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${FUNDPOKE_RELEASE_DATE})
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP man_date "%B %Y" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

file(READ ${PROJECT_SOURCE_DIR}/docs/debian/changelog changelog)
string(FIND "${changelog}" ">  ${changelog_date}\n" at)
if(at EQUAL -1)
    message(FATAL_ERROR "docs/debian/changelog: its newest entry must be dated ${changelog_date}, "
                        "the date FUNDPOKE_RELEASE_DATE gives")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/fundpoke.1 man_head LIMIT_COUNT 1)
set(man_expected ".TH FUNDPOKE 1 \"${man_date}\" \"fundpoke ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}\" \"User Commands\"")
if(NOT man_head STREQUAL man_expected)
    message(FATAL_ERROR "docs/fundpoke.1 must begin with: ${man_expected}")
endif()
