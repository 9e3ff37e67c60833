#include "tools/demo/SwitchLog.h"

#include "switch/res/resource.h"
#include "tests/support/TestSupport.h"

#include <cwchar>

namespace
{
constexpr size_t kTimePrefix = 21; // "[yyyy/mm/dd hh:mm:ss]"
constexpr size_t kNoteColumn = 56; // terminal columns before the note

struct PatternIcon
{
    int iconId;
    const wchar_t* name;
};

constexpr PatternIcon kPatternIcons[] = {
    {IDB_SINGLE_LCD_OFF, L"LCD alone"},
    {IDB_SINGLE_DSUB_OFF, L"D-SUB alone"},
    {IDB_SINGLE_HDMI_OFF, L"HDMI alone"},
    {IDB_CLONE_LCD_DSUB_OFF, L"clone LCD + D-SUB"},
    {IDB_CLONE_LCD_HDMI_OFF, L"clone LCD + HDMI"},
    {IDB_EXTEND_LCD_DSUB_OFF, L"extended LCD (primary) + D-SUB"},
    {IDB_EXTEND_DSUB_LCD_OFF, L"extended D-SUB (primary) + LCD"},
    {IDB_EXTEND_LCD_HDMI_OFF, L"extended LCD (primary) + HDMI"},
    {IDB_EXTEND_HDMI_LCD_OFF, L"extended HDMI (primary) + LCD"},
    {IDB_EXTEND_ALL_OFF, L"all displays extended"},
    {IDB_CLONE_ALL_OFF, L"all displays showing the same picture"},
    {IDB_EXTERNAL_ONLY_OFF, L"external displays only"},
};

enum class Gloss
{
    Hide,      // drawn for every paint: noise here
    Fixed,     // the rule's text
    Pattern,   // the name of the pattern the line lists or applies
    Highlight, // the name of the pattern whose index follows the rule's text
    Elapsed,   // the rule's text, unless Switch had never switched: then what the number is
};

// First match wins: a line is matched by its start and its end.
struct LogRule
{
    const wchar_t* start;
    const wchar_t* end;
    Gloss gloss;
    const wchar_t* text; // the note, or what the index follows
};

constexpr LogRule kRules[] = {
    {L"切り換えパターンアイコン描画", L"", Gloss::Hide, nullptr},
    {L"解像度アイコン描画", L"", Gloss::Hide, nullptr},
    {L"WM_PAINT", L"", Gloss::Hide, nullptr},
    {L"ボタン押下(順送り)", L"", Gloss::Hide, nullptr},
    {L"アイコン切り換え(", L")非選択", Gloss::Hide, nullptr},
    {L"アイコン切り換え(", L")選択", Gloss::Highlight, L"("},
    {L"アクティブなパターンのインデックス:", L"", Gloss::Highlight, L":"},
    {L"PatternIndex=", L"", Gloss::Pattern, nullptr},
    {L"----アプリケーション開始----", L"", Gloss::Fixed, L"Switch starts"},
    {L"Graphics Provider Unknown", L"", Gloss::Fixed, L"no known vendor: Switch ends"},
    {L"Graphics Provider ", L"", Gloss::Fixed, L"the display adapter's vendor"},
    {L"WM_CREATE", L"", Gloss::Fixed, L"the overlay is made"},
    {L"切り換えパターン数:", L"", Gloss::Fixed, L"patterns offered"},
    {L"前回の切り換えからの経過時間:", L"", Gloss::Elapsed, L"seconds since the last switch"},
    {L"解像度アイコンの数:", L"", Gloss::Fixed, L"resolution icons offered"},
    {L"MESSAGE_PUSH_BUTTON", L"", Gloss::Fixed, L"a press, relayed by Pivra"},
    {L"WM_LBUTTONDOWN", L"", Gloss::Fixed, L"a click"},
    {L"WM_HOTKEY", L"", Gloss::Hide, nullptr},
    {L"キー受付開始:", L"", Gloss::Fixed, L"the overlay's keys taken: Esc, Enter, Right, Left"},
    {L"キー登録失敗", L"", Gloss::Fixed, L"another program holds this key"},
    {L"キー受付終了", L"", Gloss::Fixed, L"the keys given back"},
    {L"Escキー押下", L"", Gloss::Fixed, L"Esc: closed, nothing applied"},
    {L"Enterキー押下", L"", Gloss::Fixed, L"Enter: apply now"},
    {L"右矢印キー押下", L"", Gloss::Fixed, L"Right: one icon on"},
    {L"左矢印キー押下", L"", Gloss::Fixed, L"Left: one icon back"},
    {L"WM_TIMER_PUSH", L"", Gloss::Fixed, L"no press for a while: apply"},
    {L"ディスプレイ切り換えに失敗しました", L"", Gloss::Fixed, L"the switch failed"},
    {L"ディスプレイ切り換え", L"", Gloss::Fixed, L"applying the highlighted pattern"},
    {L"ディスプレイの切り換えを中止します", L"", Gloss::Fixed, L"the switch is refused"},
    {L"切り換え禁止アプリケーションが存在しています", L"", Gloss::Fixed, L"a listed program runs"},
    {L"", L" complete", Gloss::Fixed, L"the driver applied it"},
    {L"", L"error", Gloss::Fixed, L"a driver call failed"},
    {L"切り換え処理完了", L"", Gloss::Fixed, L"switch done"},
    {L"WM_DISPLAYCHANGE", L"", Gloss::Fixed, L"Windows reports the change"},
    {L"WM_TIMER_SWITCH", L"", Gloss::Fixed, L"no change reported: the follow-up starts"},
    {L"最大解像度に切り換え", L"", Gloss::Fixed, L"the highest common resolution"},
    {L"最大解像度の設定変更なし", L"", Gloss::Fixed, L"already at the highest resolution"},
    {L"ChangeDispSettingsEx:", L"", Gloss::Fixed, L"Windows' answer to the mode (0: accepted)"},
    {L"解像度", L"失敗[DDC非対応D-SUB+クローン]", Gloss::Fixed, L"refused: the second choice follows"},
    {L"解像度", L"[DDC非対応D-SUB+クローン]", Gloss::Fixed, L"fixed resolution: no DDC data"},
    {L"WM_TIMER_END", L"", Gloss::Fixed, L"done: the window closes"},
    {L"----アプリケーション終了----", L"", Gloss::Fixed, L"Switch ends"},
};

bool StartsWith(const std::wstring& text, const wchar_t* start)
{
    return text.compare(0, std::wcslen(start), start) == 0;
}

bool EndsWith(const std::wstring& text, const wchar_t* end)
{
    const size_t length = std::wcslen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// The line without its time prefix.
std::wstring Message(const std::wstring& line)
{
    return line.size() >= kTimePrefix ? line.substr(kTimePrefix) : line;
}

// "hh:mm:ss" of "[yyyy/mm/dd hh:mm:ss]".
std::wstring Time(const std::wstring& line)
{
    return line.size() >= kTimePrefix ? line.substr(12, 8) : std::wstring(8, L' ');
}

// Terminal columns: East Asian wide characters take two.
size_t Columns(const std::wstring& text)
{
    size_t columns = 0;
    for (const wchar_t c : text)
    {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6);
        columns += wide ? 2 : 1;
    }
    return columns;
}

// The number that follows the first marker in the text, or -1.
int NumberAfter(const std::wstring& text, const wchar_t* marker)
{
    const size_t at = text.find(marker);
    if (at == std::wstring::npos)
    {
        return -1;
    }
    wchar_t* end = nullptr;
    const wchar_t* digits = text.c_str() + at + std::wcslen(marker);
    const long value = std::wcstol(digits, &end, 10);
    return end != digits ? static_cast<int>(value) : -1;
}

const LogRule* RuleFor(const std::wstring& message)
{
    for (const LogRule& rule : kRules)
    {
        if (StartsWith(message, rule.start) && EndsWith(message, rule.end))
        {
            return &rule;
        }
    }
    return nullptr;
}
} // namespace

SwitchLog ReadSwitchLog(const std::wstring& path)
{
    SwitchLog log;
    for (std::wstring& line : testing_support::SplitLines(testing_support::ReadUtf16File(path)))
    {
        if (line.empty())
        {
            continue;
        }
        const std::wstring message = Message(line);
        if (StartsWith(message, L"PatternIndex=") && message.find(L"Resource=") != std::wstring::npos)
        {
            log.patternIcons.push_back(NumberAfter(message, L"Resource="));
        }
        else if (StartsWith(message, L"アクティブなパターンのインデックス:"))
        {
            log.activeIndex = NumberAfter(message, L":");
        }
        else if (StartsWith(message, L"MESSAGE_PUSH_BUTTON"))
        {
            ++log.pushes;
            log.paintedSincePush = false;
        }
        else if (StartsWith(message, L"アイコン切り換え(") && EndsWith(message, L")選択"))
        {
            log.highlights.push_back(NumberAfter(message, L"("));
        }
        else if (message == L"WM_PAINT")
        {
            log.paintedSincePush = true;
        }
        log.started = log.started || message == L"----アプリケーション開始----";
        log.ended = log.ended || message == L"----アプリケーション終了----";
        log.lines.push_back(std::move(line));
    }
    return log;
}

std::wstring PatternName(int iconId)
{
    for (const PatternIcon& icon : kPatternIcons)
    {
        if (icon.iconId == iconId)
        {
            return icon.name;
        }
    }
    return L"the pattern of icon " + std::to_wstring(iconId);
}

std::wstring PatternAt(const SwitchLog& log, int index)
{
    if (index < 0 || index >= static_cast<int>(log.patternIcons.size()))
    {
        return L"none";
    }
    return PatternName(log.patternIcons[index]);
}

std::vector<std::wstring> DigestLog(const SwitchLog& log, long long lastSwitch)
{
    std::vector<std::wstring> digest;
    for (const std::wstring& line : log.lines)
    {
        const std::wstring message = Message(line);
        const LogRule* rule = RuleFor(message);
        if (rule != nullptr && rule->gloss == Gloss::Hide)
        {
            continue;
        }
        std::wstring note;
        if (rule != nullptr)
        {
            switch (rule->gloss)
            {
            case Gloss::Fixed:
                note = rule->text;
                break;
            case Gloss::Pattern:
                note = message.find(L"Resource=") != std::wstring::npos
                           ? PatternName(NumberAfter(message, L"Resource="))
                           : L"applying " + PatternAt(log, NumberAfter(message, L"PatternIndex="));
                break;
            case Gloss::Highlight:
                note = L"highlight: " + PatternAt(log, NumberAfter(message, rule->text));
                break;
            case Gloss::Elapsed:
                // Switch counts from LastSwitch; with none written yet that is 1970.
                note = lastSwitch == 0 ? L"never switched (LastSwitch is 0): the seconds since 1970"
                                       : rule->text;
                break;
            case Gloss::Hide:
                break;
            }
        }
        std::wstring text = L"  " + Time(line) + L"  " + message;
        if (!note.empty())
        {
            const size_t columns = Columns(message);
            text += std::wstring(columns < kNoteColumn ? kNoteColumn - columns : 1, L' ') + note;
        }
        digest.push_back(text);
    }
    return digest;
}
