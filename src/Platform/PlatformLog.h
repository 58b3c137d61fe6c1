#pragma once
// Log lines of the platform layer. They reach the log through this one macro,
// so that the platform does not depend on the log's start-up order; until the
// log is linked in, the lines are dropped.
#define PLATFORM_LOG(level, ...) ((void)(level))
