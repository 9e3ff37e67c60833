// Stand-in for ATI's display library: the four exports Switch uses, answering from the simulated
// notebook in ATI's own codes, applying arrangements to it and journaling every call.
#include "standins/notebook/Notebook.h"
#include "switch/display/vendor/AtiApi.h"

#include <string>
#include <type_traits>

namespace
{
// Statuses of our own for calls the library would refuse.
constexpr INT32 kStatusNoNotebook = 0x10;
constexpr INT32 kStatusBadArgument = 0x11;
constexpr INT32 kStatusBadArrangement = 0x12;
constexpr INT32 kStatusSaveFailed = 0x13;

constexpr int kMaxBit = 31;

struct Call
{
    std::wstring path = NotebookPath();
    Notebook nb;
    bool loaded = nb.Load(path);

    bool HasFault(const char* function, INT32* status) { return nb.TakeFault(function, status); }
    UINT32 Raw(const char* function, const char* field, UINT32 real)
    {
        LONGLONG value = 0;
        return nb.TakeOverride(function, field, &value) ? static_cast<UINT32>(value) : real;
    }
    // One journal line: the call with its arguments, its result, then what it handed out.
    INT32 Finish(const std::string& line, INT32 result, const std::string& outputs = {})
    {
        nb.SaveIfChanged(path);
        nb.Journal(path, line + Format(" -> %ld", static_cast<long>(result)) + (outputs.empty() ? "" : " ") +
                             outputs);
        return result;
    }
};

bool UsesBit(const Display& d)
{
    return d.connected && d.atiBit >= 0 && d.atiBit <= kMaxBit;
}

UINT32 MaskOf(Notebook& nb, const std::string& name)
{
    const Display* d = name.empty() ? nullptr : nb.Find(name);
    return d != nullptr && UsesBit(*d) ? (1u << d->atiBit) : 0;
}

// The connected display behind a mask of exactly one bit.
const Display* DisplayOfMask(const Notebook& nb, UINT32 mask)
{
    for (const Display& d : nb.Displays())
    {
        if (UsesBit(d) && mask == (1u << d.atiBit))
        {
            return &d;
        }
    }
    return nullptr;
}

INT32 CodeOf(Arrangement arrangement)
{
    switch (arrangement)
    {
    case Arrangement::Single:
        return kAtiConfigSingle;
    case Arrangement::Clone:
        return kAtiConfigClone;
    case Arrangement::Extend:
        return kAtiConfigExtend;
    case Arrangement::None:
        break;
    }
    return kAtiConfigNone;
}

Arrangement ArrangementOf(INT32 code)
{
    switch (code)
    {
    case kAtiConfigSingle:
        return Arrangement::Single;
    case kAtiConfigClone:
    case kAtiConfigCloneAlt:
        return Arrangement::Clone;
    case kAtiConfigExtend:
    case kAtiConfigExtendAlt:
        return Arrangement::Extend;
    default:
        return Arrangement::None;
    }
}

std::string BlockText(const AtiDisplayConfig* config)
{
    return config != nullptr ? HexBytes(config, sizeof(*config)) : std::string("null");
}
} // namespace

extern "C"
{
    INT32 __cdecl GetConnectedDisplays(INT32 adapter, UINT32* connectedMask)
    {
        Call call;
        const std::string line = Format("GetConnectedDisplays %ld", static_cast<long>(adapter));
        if (!call.loaded)
        {
            return call.Finish(line, kStatusNoNotebook);
        }
        INT32 status = 0;
        if (call.HasFault("GetConnectedDisplays", &status))
        {
            return call.Finish(line, status);
        }
        if (adapter != 0 || connectedMask == nullptr)
        {
            return call.Finish(line, kStatusBadArgument);
        }
        UINT32 mask = 0;
        for (const Display& d : call.nb.Displays())
        {
            if (UsesBit(d))
            {
                mask |= 1u << d.atiBit;
            }
        }
        *connectedMask = call.Raw("GetConnectedDisplays", "mask", mask);
        return call.Finish(line, 0, Format("mask=0x%lx", static_cast<unsigned long>(*connectedMask)));
    }

    // Success is non-zero here: 1 when a connected display sits at the index.
    INT32 __cdecl EnumDisplays(INT32 adapter, INT32 displayIndex, INT32* displayType)
    {
        Call call;
        const std::string line =
            Format("EnumDisplays %ld %ld", static_cast<long>(adapter), static_cast<long>(displayIndex));
        if (!call.loaded)
        {
            return call.Finish(line, 0);
        }
        INT32 status = 0;
        if (call.HasFault("EnumDisplays", &status))
        {
            return call.Finish(line, status);
        }
        if (adapter != 0 || displayType == nullptr)
        {
            return call.Finish(line, 0);
        }
        for (const Display& d : call.nb.Displays())
        {
            if (UsesBit(d) && d.atiBit == displayIndex)
            {
                *displayType =
                    static_cast<INT32>(call.Raw("EnumDisplays", "type", static_cast<UINT32>(d.atiType)));
                return call.Finish(line, 1, Format("type=%ld", static_cast<long>(*displayType)));
            }
        }
        return call.Finish(line, 0);
    }

    INT32 __cdecl ATIDL_GetActiveDisplays(INT32 adapter, AtiDisplayConfig* config)
    {
        Call call;
        const std::string line =
            Format("ATIDL_GetActiveDisplays %ld ", static_cast<long>(adapter)) + BlockText(config);
        if (!call.loaded)
        {
            return call.Finish(line, kStatusNoNotebook);
        }
        INT32 status = 0;
        if (call.HasFault("ATIDL_GetActiveDisplays", &status))
        {
            return call.Finish(line, status);
        }
        if (adapter != 0 || config == nullptr)
        {
            return call.Finish(line, kStatusBadArgument);
        }
        Notebook& nb = call.nb;
        config->config = static_cast<INT32>(
            call.Raw("ATIDL_GetActiveDisplays", "config", static_cast<UINT32>(CodeOf(nb.Active()))));
        config->displayMask0 = call.Raw("ATIDL_GetActiveDisplays", "mask0", MaskOf(nb, nb.ActiveFirst()));
        config->displayMask1 = call.Raw("ATIDL_GetActiveDisplays", "mask1", MaskOf(nb, nb.ActiveSecond()));
        return call.Finish(line, 0,
                           Format("config=%ld mask0=0x%lx mask1=0x%lx", static_cast<long>(config->config),
                                  static_cast<unsigned long>(config->displayMask0),
                                  static_cast<unsigned long>(config->displayMask1)));
    }

    INT32 __cdecl ATIDL_SetActiveDisplays(INT32 adapter, AtiDisplayConfig* config)
    {
        Call call;
        const std::string line =
            Format("ATIDL_SetActiveDisplays %ld ", static_cast<long>(adapter)) + BlockText(config);
        if (!call.loaded)
        {
            return call.Finish(line, kStatusNoNotebook);
        }
        INT32 status = 0;
        if (call.HasFault("ATIDL_SetActiveDisplays", &status))
        {
            return call.Finish(line, status);
        }
        if (adapter != 0 || config == nullptr || config->size != kAtiConfigSize)
        {
            return call.Finish(line, kStatusBadArgument);
        }
        // Only an arrangement the notebook can show is taken: known code, connected displays, two
        // different ones for clone and extended, none second for single.
        const Arrangement arrangement = ArrangementOf(config->config);
        const Display* first = DisplayOfMask(call.nb, config->displayMask0);
        const Display* second = DisplayOfMask(call.nb, config->displayMask1);
        const bool single = arrangement == Arrangement::Single;
        if (arrangement == Arrangement::None || first == nullptr || (single && config->displayMask1 != 0) ||
            (!single && (second == nullptr || second == first)))
        {
            return call.Finish(line, kStatusBadArrangement);
        }
        call.nb.SetActive(arrangement, first->name, single ? std::string() : second->name);
        if (!call.nb.SaveIfChanged(call.path))
        {
            return call.Finish(line, kStatusSaveFailed);
        }
        call.nb.BroadcastDisplayChange();
        return call.Finish(line, 0);
    }
}

static_assert(std::is_same_v<decltype(GetConnectedDisplays), AtiGetConnectedDisplaysFn>);
static_assert(std::is_same_v<decltype(EnumDisplays), AtiEnumDisplaysFn>);
static_assert(std::is_same_v<decltype(ATIDL_GetActiveDisplays), AtiGetActiveDisplaysFn>);
static_assert(std::is_same_v<decltype(ATIDL_SetActiveDisplays), AtiSetActiveDisplaysFn>);
