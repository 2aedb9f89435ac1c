// The scenarios, run through the web build's module under Node: the same module that the page
// inlines, given a city from disk and keys from standard input as a page gives them.
#include "e2e/posix_scenario.h"
#include "e2e/scenarios.h"

#include <gtest/gtest.h>

namespace {

class WebModule : public testing::TestWithParam<Scenario> {};

TEST_P(WebModule, PrintsExitsAndWritesAsExpected) {
    check_scenario(GetParam(),
                   {FUNDPOKE_NODE, FUNDPOKE_WEB_RUNNER, FUNDPOKE_WEB_SCRIPT, FUNDPOKE_WASM}, false);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WebModule, testing::ValuesIn(scenarios(kWebOffers)),
                         [](const auto& info) { return test_name(info.param); });

} // namespace
