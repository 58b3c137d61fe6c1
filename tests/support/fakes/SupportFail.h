#pragma once
// How the fakes report a broken expectation. They do not link GoogleTest: the
// test main routes reports to a test failure; elsewhere (fuzz targets,
// benchmarks) a report ends the process with the message.
using SupportFailFn = void (*)(const char* file, int line, const char* message);
void SupportSetFailHandler(SupportFailFn handler);
void SupportFail(const char* file, int line, const char* message);
