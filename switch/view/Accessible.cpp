#include "switch/view/Accessible.h"

#include "switch/res/resource.h"
#include "switch/view/SwitchView.h"

#include <oleacc.h>

#include <new>

namespace
{
constexpr DWORD kTextLength = 128;

enum class Apartment
{
    NotJoined,
    Joined, // by this code: to be left once
    Failed, // or joined already in another way: not ours to leave
};
Apartment s_Apartment = Apartment::NotJoined;

// Items are simple elements of the list: child id 0 (CHILDID_SELF) is the list, 1 to n the items.
constexpr int kSelf = -1;
constexpr int kNoChild = -2;

LONG ChildId(int index)
{
    return static_cast<LONG>(index) + 1;
}

void SetChild(VARIANT* out, int index)
{
    out->vt = VT_I4;
    out->lVal = index == kSelf ? CHILDID_SELF : ChildId(index);
}

HRESULT ToBstr(const wchar_t* text, BSTR* out)
{
    *out = ::SysAllocString(text);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}
} // namespace

bool FormatResourceText(HINSTANCE instance, UINT id, const DWORD_PTR* arguments, wchar_t* text,
                        DWORD capacity)
{
    wchar_t pattern[kTextLength] = {};
    if (capacity == 0 || ::LoadStringW(instance, id, pattern, kTextLength) <= 0)
    {
        return false;
    }
    // FormatMessage takes an argument array in the place of its va_list.
    va_list* inserts = reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments));
    return ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, pattern, 0, 0, text,
                            capacity, inserts) > 0;
}

// The COM object itself. It belongs to the one UI thread (a single-threaded apartment): calls of
// other processes arrive through the message loop, one at a time.
class COverlayAccessible final : public IAccessible
{
public:
    COverlayAccessible(HWND window, HINSTANCE instance, const CSwitchView& view, const OverlayItems& items)
        : m_Window(window), m_Instance(instance), m_View(&view), m_Items(items)
    {
    }
    COverlayAccessible(const COverlayAccessible&) = delete;
    COverlayAccessible& operator=(const COverlayAccessible&) = delete;

    // From now on every call answers that the object is gone; the view it read is being deleted.
    void Disconnect() { m_View = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        // __uuidof rather than IID_IAccessible: with a static MinGW link that one can resolve to
        // another interface's id, and a client's call then fails in the marshalling.
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible))
        {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return static_cast<ULONG>(::InterlockedIncrement(&m_References));
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = ::InterlockedDecrement(&m_References);
        if (left == 0)
        {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch: no type information; clients call the IAccessible methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
        {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info != nullptr)
        {
            *info = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        if (parent == nullptr)
        {
            return E_POINTER;
        }
        *parent = nullptr;
        if (m_View == nullptr)
        {
            return RPC_E_DISCONNECTED;
        }
        return ::AccessibleObjectFromWindow(m_Window, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                            reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override
    {
        if (count == nullptr)
        {
            return E_POINTER;
        }
        *count = 0;
        if (m_View == nullptr)
        {
            return RPC_E_DISCONNECTED;
        }
        *count = m_Items.count();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        *object = nullptr;
        const int index = IndexOf(child);
        if (m_View == nullptr)
        {
            return RPC_E_DISCONNECTED;
        }
        // The items are simple elements: they have no object of their own.
        return index >= 0 ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        return Text(child, name,
                    [this](int index, wchar_t* text)
                    {
                        return index == kSelf
                                   ? ::LoadStringW(m_Instance, IDS_ITEMS_LIST, text, kTextLength) > 0
                                   : m_Items.name(index, text, kTextLength);
                    });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        return Text(child, value, [](int, wchar_t*) { return false; });
    }
    // An item's place in the list ("2 of 5"): MSAA has no property of its own for it, and screen
    // readers speak the description of the object that gets the focus.
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        return Text(child, description,
                    [this](int index, wchar_t* text)
                    {
                        const DWORD_PTR place[] = {static_cast<DWORD_PTR>(ChildId(index)),
                                                   static_cast<DWORD_PTR>(m_Items.count())};
                        return index != kSelf &&
                               FormatResourceText(m_Instance, IDS_ITEM_POSITION, place, text, kTextLength);
                    });
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        if (role == nullptr)
        {
            return E_POINTER;
        }
        ::VariantInit(role);
        const HRESULT checked = Check(child);
        if (checked != S_OK)
        {
            return checked;
        }
        role->vt = VT_I4;
        role->lVal = IndexOf(child) == kSelf ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        if (state == nullptr)
        {
            return E_POINTER;
        }
        ::VariantInit(state);
        const HRESULT checked = Check(child);
        if (checked != S_OK)
        {
            return checked;
        }
        const int index = IndexOf(child);
        LONG flags = ::IsWindowVisible(m_Window) ? 0 : STATE_SYSTEM_INVISIBLE;
        if (index != kSelf)
        {
            flags |= STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
            if (index == m_Items.highlighted())
            {
                flags |= STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED;
            }
        }
        state->vt = VT_I4;
        state->lVal = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override
    {
        return Text(child, help, [](int, wchar_t*) { return false; });
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override
    {
        if (file != nullptr)
        {
            *file = nullptr;
        }
        if (topic != nullptr)
        {
            *topic = 0;
        }
        const HRESULT checked = Check(child);
        return checked != S_OK ? checked : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        return Text(child, shortcut, [](int, wchar_t*) { return false; });
    }
    // The highlighted item has the focus and the selection: the overlay itself never takes the
    // keyboard focus from the user's window, but its highlight is where a key acts.
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return Highlighted(focus); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override { return Highlighted(selection); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        if (action != nullptr)
        {
            *action = nullptr;
        }
        const HRESULT checked = Check(child);
        return checked != S_OK ? checked : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT child) override
    {
        const HRESULT checked = Check(child);
        return checked != S_OK ? checked : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override
    {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr)
        {
            return E_POINTER;
        }
        *left = *top = *width = *height = 0;
        const HRESULT checked = Check(child);
        if (checked != S_OK)
        {
            return checked;
        }
        RECT window = {};
        ::GetWindowRect(m_Window, &window);
        const int index = IndexOf(child);
        if (index == kSelf)
        {
            *left = window.left;
            *top = window.top;
            *width = window.right - window.left;
            *height = window.bottom - window.top;
            return S_OK;
        }
        const IconRect icon = m_View->GetIconRect(index);
        *left = window.left + icon.x;
        *top = window.top + icon.y;
        *width = icon.width;
        *height = icon.height;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override
    {
        if (end == nullptr)
        {
            return E_POINTER;
        }
        ::VariantInit(end);
        const HRESULT checked = Check(start);
        if (checked != S_OK)
        {
            return checked;
        }
        const int index = IndexOf(start);
        const int count = m_Items.count();
        int target = kNoChild;
        if (index == kSelf)
        {
            if (direction == NAVDIR_FIRSTCHILD && count > 0)
            {
                target = 0;
            }
            else if (direction == NAVDIR_LASTCHILD && count > 0)
            {
                target = count - 1;
            }
        }
        else if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD)
        {
            return E_INVALIDARG; // a simple element has no children
        }
        else if ((direction == NAVDIR_NEXT || direction == NAVDIR_RIGHT) && index + 1 < count)
        {
            target = index + 1;
        }
        else if ((direction == NAVDIR_PREVIOUS || direction == NAVDIR_LEFT) && index > 0)
        {
            target = index - 1;
        }
        if (target == kNoChild)
        {
            return S_FALSE;
        }
        SetChild(end, target);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override
    {
        if (hit == nullptr)
        {
            return E_POINTER;
        }
        ::VariantInit(hit);
        if (m_View == nullptr)
        {
            return RPC_E_DISCONNECTED;
        }
        RECT window = {};
        ::GetWindowRect(m_Window, &window);
        const POINT point = {x, y};
        if (!::PtInRect(&window, point))
        {
            return S_FALSE;
        }
        const int index = m_View->ItemAt(x - window.left, y - window.top);
        SetChild(hit, index >= 0 ? index : kSelf);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        const HRESULT checked = Check(child);
        return checked != S_OK ? checked : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR) override
    {
        const HRESULT checked = Check(child);
        return checked != S_OK ? checked : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR) override
    {
        const HRESULT checked = Check(child);
        return checked != S_OK ? checked : DISP_E_MEMBERNOTFOUND;
    }

private:
    ~COverlayAccessible() = default;

    // The item a child id names: kSelf for the list itself, kNoChild for none.
    int IndexOf(const VARIANT& child) const
    {
        if (child.vt != VT_I4 || m_View == nullptr)
        {
            return kNoChild;
        }
        if (child.lVal == CHILDID_SELF)
        {
            return kSelf;
        }
        return child.lVal >= 1 && child.lVal <= m_Items.count() ? static_cast<int>(child.lVal - 1) : kNoChild;
    }
    HRESULT Check(const VARIANT& child) const
    {
        if (m_View == nullptr)
        {
            return RPC_E_DISCONNECTED;
        }
        return IndexOf(child) == kNoChild ? E_INVALIDARG : S_OK;
    }
    // A text property: S_FALSE and no text where the object has none.
    template <typename Fill> HRESULT Text(const VARIANT& child, BSTR* out, Fill fill) const
    {
        if (out == nullptr)
        {
            return E_POINTER;
        }
        *out = nullptr;
        const HRESULT checked = Check(child);
        if (checked != S_OK)
        {
            return checked;
        }
        wchar_t text[kTextLength] = {};
        return fill(IndexOf(child), text) ? ToBstr(text, out) : S_FALSE;
    }
    HRESULT Highlighted(VARIANT* out) const
    {
        if (out == nullptr)
        {
            return E_POINTER;
        }
        ::VariantInit(out);
        if (m_View == nullptr)
        {
            return RPC_E_DISCONNECTED;
        }
        const int index = m_Items.highlighted();
        if (index < 0 || index >= m_Items.count())
        {
            return S_FALSE;
        }
        SetChild(out, index);
        return S_OK;
    }

    HWND m_Window;
    HINSTANCE m_Instance;
    const CSwitchView* m_View; // null once disconnected
    OverlayItems m_Items;
    LONG m_References = 1;
};

void LeaveAccessibilityApartment()
{
    if (s_Apartment == Apartment::Joined)
    {
        ::CoUninitialize();
    }
    s_Apartment = Apartment::NotJoined;
}

CAccessibleHost::CAccessibleHost(HWND window, HINSTANCE instance) : m_Window(window), m_Instance(instance) {}

CAccessibleHost::~CAccessibleHost()
{
    if (m_Object != nullptr)
    {
        m_Object->Disconnect();
        // Drops the references that other processes hold through COM; their proxies fail from now on.
        ::CoDisconnectObject(static_cast<IAccessible*>(m_Object), 0);
        m_Object->Release();
        m_Object = nullptr;
    }
}

LRESULT CAccessibleHost::Answer(WPARAM flags, const CSwitchView& view, const OverlayItems& items)
{
    if (m_Object == nullptr)
    {
        if (s_Apartment == Apartment::NotJoined)
        {
            // The object is handed to other processes through COM, which this thread joins as a
            // single-threaded apartment (S_FALSE: the Intel back-end has joined it already, and
            // this call still counts as one to balance).
            s_Apartment = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) ? Apartment::Joined
                                                                                         : Apartment::Failed;
        }
        m_Object = new (std::nothrow) COverlayAccessible(m_Window, m_Instance, view, items);
        if (m_Object == nullptr)
        {
            return 0;
        }
    }
    const LRESULT result =
        ::LresultFromObject(__uuidof(IAccessible), flags, static_cast<IAccessible*>(m_Object));
    return result > 0 ? result : 0;
}

void CAccessibleHost::Announce(int index) const
{
    ::NotifyWinEvent(EVENT_OBJECT_SELECTION, m_Window, OBJID_CLIENT, ChildId(index));
    ::NotifyWinEvent(EVENT_OBJECT_FOCUS, m_Window, OBJID_CLIENT, ChildId(index));
}
