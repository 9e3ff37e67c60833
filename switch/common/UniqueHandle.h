// Owners for Win32 handles: one small template whose traits carry the close function and the
// invalid value, and a scope guard for multi-step set-ups.
#pragma once

#include <windows.h>

#include <utility>

// Holds one handle and closes it once. m_Handle is either Traits::Invalid() or a handle this
// object owns, and each member keeps it so: a move empties its source, and copying is deleted
// because two owners would close the same handle twice.
template <typename Traits> class UniqueHandle
{
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : m_Handle(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_Handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        // The source is emptied before this object takes the handle, so moving an object onto
        // itself keeps its handle: release() leaves Invalid() behind, and reset() then finds
        // nothing old to close.
        reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    Handle get() const { return m_Handle; }
    explicit operator bool() const { return m_Handle != Traits::Invalid(); }

    // The caller must close the returned handle from here on; the destructor will find Invalid()
    // and do nothing.
    Handle release() { return std::exchange(m_Handle, Traits::Invalid()); }

    // Stores the new handle first and closes the old one after. Do not pass the handle already
    // held, since that is the one being closed.
    void reset(Handle handle = Traits::Invalid())
    {
        Handle old = std::exchange(m_Handle, handle);
        if (old != Traits::Invalid())
        {
            Traits::Close(old);
        }
    }

private:
    Handle m_Handle = Traits::Invalid();
};

struct KernelHandleTraits // mutexes, events, processes, threads, snapshots
{
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::CloseHandle(h); }
};

// CreateFile reports failure as INVALID_HANDLE_VALUE and not as null, so files need their own
// invalid value although CloseHandle closes them too.
struct FileHandleTraits
{
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::CloseHandle(h); }
};

struct ModuleTraits
{
    using Handle = HMODULE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::FreeLibrary(h); }
};

struct GdiObjectTraits
{
    using Handle = HGDIOBJ;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::DeleteObject(h); }
};

struct RegKeyTraits
{
    using Handle = HKEY;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::RegCloseKey(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFile = UniqueHandle<FileHandleTraits>;
using UniqueModule = UniqueHandle<ModuleTraits>;
using UniqueGdiObject = UniqueHandle<GdiObjectTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;

// Runs a function at scope exit unless released.
template <typename F> class ScopeExit
{
public:
    explicit ScopeExit(F f) : m_F(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit()
    {
        if (m_Active)
        {
            m_F();
        }
    }
    void release() { m_Active = false; }

private:
    F m_F;
    bool m_Active = true;
};
