// GDI+ for a whole test binary, as Switch's start-up holds it for the whole program. A binary
// registers it once: ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment).
#pragma once

#include <gtest/gtest.h>

#include "switch/view/GdiPlus.h"

class GdiplusEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_Token, &input, nullptr);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_Token); }

private:
    ULONG_PTR m_Token = 0;
};
