#pragma once
// Assertion helpers for tests.
#include "Base/rtl/AssertApi.h"

#include <stdexcept>
#include <string>

struct XqAssertion : std::runtime_error {
  XqAssertion(std::string expr, std::string file, unsigned line)
      : std::runtime_error(expr), expr(std::move(expr)), file(std::move(file)), line(line) {}
  std::string expr;
  std::string file;
  unsigned line;
};

void XqInstallThrowingAssertHook();

// Expects the statement to fail a fatal assertion whose text contains `text`.
#define EXPECT_XQ_ASSERT(stmt, text)                                        \
  do {                                                                      \
    bool xqCaught_ = false;                                                 \
    try {                                                                   \
      stmt;                                                                 \
    } catch (const XqAssertion& e) {                                        \
      xqCaught_ = true;                                                     \
      EXPECT_NE(e.expr.find(text), std::string::npos) << "assertion: " << e.expr; \
    }                                                                       \
    EXPECT_TRUE(xqCaught_) << "no assertion from: " #stmt;                  \
  } while (0)

// Runs the statement with the real fatal path (for death tests).
#define XQ_REAL_ASSERTS() EdAssertSetHook(nullptr)
