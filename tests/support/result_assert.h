#pragma once

#include "core/common/result.h"

#include <gtest/gtest.h>

// For EXPECT_TRUE / ASSERT_TRUE: succeeds for a result that holds its value, fails with the
// failure's kind and detail otherwise.
template <typename T>::testing::AssertionResult succeeded(const Result<T> &result)
{
    if (result.ok())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failureKindName(result.kind()) << ": " << result.detail().toStdString();
}
