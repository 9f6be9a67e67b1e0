#pragma once

// The window suites by name. A test file registers each of its QtTest
// classes at file scope, after the class:
//   VORNEL_UI_SUITE(OpenCommand, vornel::testing::OpenCommandTest)
// and suites.txt gives CTest the name (ui.OpenCommand) and the file.

#include <QTest>
#include <string_view>
#include <vector>

namespace vornel::testing {

struct Suite {
  std::string_view name;
  int (*run)(int argc, char** argv);
};

// Every suite registered in the program.
inline std::vector<Suite>& Suites() {
  static std::vector<Suite> suites;
  return suites;
}

struct SuiteRegistration {
  SuiteRegistration(std::string_view name, int (*run)(int, char**)) { Suites().push_back({name, run}); }
};

template <typename Test>
int RunSuite(int argc, char** argv) {
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace vornel::testing

#define VORNEL_UI_SUITE(name, Test)                                                              \
  namespace {                                                                                    \
  const vornel::testing::SuiteRegistration name##Suite(#name, &vornel::testing::RunSuite<Test>); \
  }
