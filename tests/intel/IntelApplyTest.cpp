// The requests the back-end sends, the retry rule, and the DDC question.
#include "standins/intel/IntelStandin.h"
#include "tests/intel/IntelFixture.h"

#include <algorithm>

namespace
{
void PutDword(std::vector<BYTE>& bytes, size_t offset, DWORD value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
    }
}

void PutName(std::vector<BYTE>& bytes, size_t offset, const wchar_t* name)
{
    for (size_t i = 0; name[i] != 0; ++i)
    {
        bytes[offset + 2 * i] = static_cast<BYTE>(name[i] & 0xFF);
        bytes[offset + 2 * i + 1] = static_cast<BYTE>(name[i] >> 8);
    }
}

struct Record
{
    DWORD arrangement;
    DWORD primaryUid;
    DWORD count;
    DWORD uid0;
    DWORD uid1;
};

// Two records written out by hand at their fixed offsets; everything else stays zero.
std::vector<BYTE> ExpectedRequest(DWORD size, const Record& first, const Record& second)
{
    std::vector<BYTE> bytes(240, 0);
    const Record* records[] = {&first, &second};
    const wchar_t* names[] = {L"\\\\.\\Display1", L"\\\\.\\Display2"};
    for (size_t r = 0; r < 2; ++r)
    {
        const size_t base = 120 * r;
        PutDword(bytes, base + 0, 120);
        PutName(bytes, base + 4, names[r]);
        PutDword(bytes, base + 84, records[r]->arrangement);
        PutDword(bytes, base + 88, records[r]->primaryUid);
        PutDword(bytes, base + 92, records[r]->count);
        PutDword(bytes, base + 96, records[r]->uid0);
        PutDword(bytes, base + 100, records[r]->uid1);
    }
    bytes.resize(size);
    return bytes;
}

struct ApplyCase
{
    const char* name;
    SwitchPattern pattern;
    DWORD size;
    Record first;
    Record second;
    std::vector<std::wstring> log;
    // What the notebook holds afterwards, and what the next reading derives from it.
    Arrangement after;
    const char* afterFirst;
    const char* afterSecond;
    INT32 readConfig;
    INT32 readActive[2];
};

const ApplyCase kApplyCases[] = {
    {"SingleHdmi",
     {CONFIG_SINGLE, 1, 0, 175},
     120,
     {1, 0, 1, kUidHdmi, 0},
     {},
     {L"ret = 1 DispType(Pri) = 3 uid = 119", L"ret = 1 DispType(Sec) = 2 uid = 81",
      L"ChangeActiveDevices complete"},
     Arrangement::Single,
     "HDMI",
     "",
     CONFIG_SINGLE,
     {1, 0}},
    {"CloneLcdHdmi",
     {CONFIG_CLONE, 0, 1, 163},
     120,
     {3, kUidLcd, 2, kUidLcd, kUidHdmi},
     {},
     {L"ret = 1 DispType(Pri) = 2 uid = 81", L"ret = 1 DispType(Sec) = 3 uid = 119",
      L"ChangeActiveDevices complete"},
     Arrangement::Clone,
     "LCD",
     "HDMI",
     CONFIG_CLONE,
     {0, 1}},
    {"ExtendedHdmiPrimary",
     {CONFIG_EXTEND, 1, 0, 182},
     240,
     {1, 0, 1, kUidHdmi, 0},
     {1, 0, 1, kUidLcd, 0},
     {L"ret = 1 DispType(Pri) = 3 uid = 119", L"ret = 1 DispType(Sec) = 2 uid = 81",
      L"ChangeActiveDevices complete"},
     Arrangement::Extend,
     "HDMI",
     "LCD",
     CONFIG_EXTEND,
     {1, 0}},
};

class IntelApply : public IntelTest, public ::testing::WithParamInterface<ApplyCase>
{
};

TEST_P(IntelApply, RequestRecordsAndTheNotebookAfterwards)
{
    const ApplyCase& c = GetParam();
    Use(LcdAndHdmi());
    {
        TestIntel ctrl;
        ASSERT_EQ(1, ctrl.CreateCUIExternal());
        ctrl.ReadConnectedDisplays();
        ctrl.SetPatterns({c.pattern});
        ClearLog();
        ClearJournal(m_Notebook);

        EXPECT_EQ(0, ctrl.ApplyPattern(0));
    }
    EXPECT_EQ(c.log, LogLines());
    const auto calls = Calls(kIntelChangeActiveDevices);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0u, calls[0].find("ChangeActiveDevices guid={381ECED3-EFF1-4DF2-B560-6648E352B18E} size=" +
                                std::to_string(c.size) + " block="));
    EXPECT_EQ(ExpectedRequest(c.size, c.first, c.second), BlockOf(calls[0]));

    Notebook after = Reload();
    EXPECT_EQ(c.after, after.Active());
    EXPECT_EQ(c.afterFirst, after.ActiveFirst());
    EXPECT_EQ(c.afterSecond, after.ActiveSecond());

    TestIntel again;
    ASSERT_EQ(1, again.CreateCUIExternal());
    again.ReadConnectedDisplays();
    EXPECT_EQ(c.readConfig, again.ActiveConfig());
    EXPECT_EQ(c.readActive[0], again.Active(0));
    EXPECT_EQ(c.readActive[1], again.Active(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, IntelApply, ::testing::ValuesIn(kApplyCases),
                         [](const ::testing::TestParamInfo<ApplyCase>& info)
                         { return std::string(info.param.name); });

struct RetryCase
{
    const char* name;
    int failures;
    HRESULT result;
    size_t errorLines;
    bool complete;
};

class IntelRetry : public IntelTest, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(IntelRetry, FiveCallsAtMost)
{
    const RetryCase& c = GetParam();
    Notebook nb = LcdAndHdmi();
    nb.FailNext(kIntelChangeActiveDevices, c.failures, 7);
    Use(nb);
    TestIntel ctrl;
    ASSERT_EQ(1, ctrl.CreateCUIExternal());
    ctrl.ReadConnectedDisplays();
    ctrl.SetPatterns({{CONFIG_SINGLE, 1, 0, 175}});
    ClearLog();
    ClearJournal(m_Notebook);

    EXPECT_EQ(c.result, ctrl.ApplyPattern(0));

    EXPECT_EQ(5u, Calls(kIntelChangeActiveDevices).size());
    const auto log = LogLines();
    EXPECT_EQ(c.errorLines,
              static_cast<size_t>(std::count(log.begin(), log.end(), L"ChangeActiveDevices error:7")));
    EXPECT_EQ(c.complete, log.back() == L"ChangeActiveDevices complete");
    EXPECT_EQ(2 + c.errorLines + (c.complete ? 1 : 0), log.size());
    EXPECT_EQ(c.complete ? "HDMI" : "LCD", Reload().ActiveFirst());
}

INSTANTIATE_TEST_SUITE_P(Cases, IntelRetry,
                         ::testing::Values(RetryCase{"FailsEveryTime", 5, 7, 5, false},
                                           RetryCase{"FifthCallSucceeds", 4, S_OK, 4, true}),
                         [](const ::testing::TestParamInfo<RetryCase>& info)
                         { return std::string(info.param.name); });

TEST_F(IntelTest, SlotOutsideTheModelSendsUidZeroAndFails)
{
    Use(LcdAndHdmi());
    TestIntel ctrl;
    ASSERT_EQ(1, ctrl.CreateCUIExternal());
    ctrl.ReadConnectedDisplays();
    ctrl.SetPatterns({{CONFIG_SINGLE, 7, 0, 177}});
    ClearLog();
    ClearJournal(m_Notebook);

    EXPECT_NE(0, ctrl.ApplyPattern(0));

    const auto log = LogLines();
    ASSERT_EQ(7u, log.size());
    EXPECT_EQ(L"ret = 0 DispType(Pri) = 0 uid = 0", log[0]);
    EXPECT_EQ(L"ChangeActiveDevices error:2", log[6]);
    const auto calls = Calls(kIntelChangeActiveDevices);
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ(0u, DwordAt(BlockOf(calls[0]), 96));
    EXPECT_EQ("LCD", Reload().ActiveFirst());
}

TEST_F(IntelTest, PatternIndexOutsideTheListCallsNothing)
{
    Use(LcdAndHdmi());
    TestIntel ctrl;
    ASSERT_EQ(1, ctrl.CreateCUIExternal());
    ctrl.SetPatterns({{CONFIG_SINGLE, 0, 0, 177}});

    EXPECT_NE(0, ctrl.ApplyPattern(1));
    EXPECT_NE(0, ctrl.ApplyPattern(-1));

    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(LogLines().empty());
}

struct DdcCase
{
    const char* name;
    bool dsubConnected;
    bool dsubDdc;
    bool lcdConnected;
    int failedRequests; // the first n data requests fail
    int expected;
    DWORD requestedUids[2];
};

const DdcCase kDdcCases[] = {
    {"BothAnswer", true, true, true, 0, 0, {kUidDsub, kUidLcd}},
    {"MonitorWithoutDdc", true, false, true, 0, 1, {kUidDsub, kUidLcd}},
    {"MonitorRequestFails", true, true, true, 1, 1, {kUidDsub, kUidLcd}},
    {"BothRequestsFail", true, true, true, 2, 1, {kUidDsub, kUidLcd}},
    {"NoMonitorAttached", false, true, true, 2, 0, {0, kUidLcd}},
    {"NoPanelAttached", true, false, false, 0, 0, {kUidDsub, 0}},
};

class IntelDdc : public IntelTest, public ::testing::WithParamInterface<DdcCase>
{
};

TEST_P(IntelDdc, OneForAFailingAnswerWithMonitorAndPanel)
{
    const DdcCase& c = GetParam();
    Notebook nb;
    Display lcd = Display::Lcd("LCD").Intel(1, 0, INTEL_TYPE_LCD, kUidLcd);
    Display dsub = Display::Dsub("CRT").Intel(1, 1, INTEL_TYPE_DSUB, kUidDsub);
    if (!c.lcdConnected)
    {
        lcd.Disconnected();
    }
    if (!c.dsubConnected)
    {
        dsub.Disconnected();
    }
    if (!c.dsubDdc)
    {
        dsub.NoDdc();
    }
    nb.Add(lcd).Add(dsub);
    if (c.failedRequests > 0)
    {
        nb.FailNext(kIntelGetDeviceData, c.failedRequests, E_FAIL);
    }
    Use(nb);
    TestIntel ctrl;
    ASSERT_EQ(1, ctrl.CreateCUIExternal());

    EXPECT_EQ(c.expected, ctrl.IsDdcUnsupported());

    const auto calls = Calls(kIntelGetDeviceData);
    ASSERT_EQ(2u, calls.size());
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(0u,
                  calls[i].find("GetDeviceData guid={897843AE-998A-4EEC-A21E-EA642B4490EC} size=268 block="));
        std::vector<BYTE> expected(268, 0);
        PutDword(expected, 0, c.requestedUids[i]);
        EXPECT_EQ(expected, BlockOf(calls[i]));
    }
    EXPECT_TRUE(LogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, IntelDdc, ::testing::ValuesIn(kDdcCases),
                         [](const ::testing::TestParamInfo<DdcCase>& info)
                         { return std::string(info.param.name); });
} // namespace
