#pragma once

// Each test file runs its QtTest classes by name.
int RunOpenCommandTests(int argc, char** argv);
int RunRecordViewTests(int argc, char** argv);
int RunChartTests(int argc, char** argv);
int RunExportTests(int argc, char** argv);
int RunCaptureTests(int argc, char** argv);
int RunStartupTests(int argc, char** argv);
int RunInfoWindowTests(int argc, char** argv);
int RunPixelTests(int argc, char** argv);
int RunCommaLocaleTests(int argc, char** argv);
int RunStoreAppendTests(int argc, char** argv);
int RunPlacesTests(int argc, char** argv);
int RunTncTests(int argc, char** argv);
int RunChartWindowTests(int argc, char** argv);
int RunWindowCommandsTests(int argc, char** argv);
