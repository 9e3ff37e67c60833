#include "switch/app/Handlers.h"

#include "switch/app/AppState.h"

bool HasCursorMoved(POINT last, POINT now)
{
    const LONG dx = last.x - now.x;
    const LONG dy = last.y - now.y;
    return dx > 1 || dx < -1 || dy > 1 || dy < -1;
}

int NextSelection(int prev, int patternCount, int resolutionCount)
{
    const int next = prev + 1;
    return next >= patternCount + resolutionCount ? 0 : next;
}

int PreviousSelection(int prev, int patternCount, int resolutionCount)
{
    return prev <= 0 ? patternCount + resolutionCount - 1 : prev - 1;
}

bool OffersResolutionIcons(int active, PatternConfig config, DisplayType first, DisplayType second,
                           LONGLONG elapsedSeconds, UINT limitSeconds)
{
    if (active == -1)
    {
        return false;
    }
    if (limitSeconds != 0 && elapsedSeconds > static_cast<LONGLONG>(limitSeconds))
    {
        return false;
    }
    return IsDsubClone(config, first, second);
}

bool IsDsubClone(PatternConfig config, DisplayType first, DisplayType second)
{
    return config == CONFIG_CLONE && (first == DISP_DSUB || second == DISP_DSUB);
}

int FixupFor(int current, PatternConfig config, DisplayType first, DisplayType second, int noDdc)
{
    if (IsDsubClone(config, first, second))
    {
        return noDdc == 1 ? FIXUP_NODDC_DSUB_CLONE : FIXUP_MAX_DSUB_CLONE;
    }
    if (config == CONFIG_SINGLE && (first == DISP_LCD || second == DISP_LCD))
    {
        return FIXUP_MAX_LCD_SINGLE;
    }
    return current;
}
