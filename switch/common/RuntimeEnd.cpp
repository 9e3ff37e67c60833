// Where the C++ runtime library would throw, for a program built without exceptions.
//
// The programs report their own failures as integer results and catch nothing: an exception of the
// library (an allocation that fails, a container asked to outgrow its limit) would go unhandled
// and end the process through std::terminate, which calls std::abort. The functions below end it
// the same way, at the same point, and so keep the library's exception machinery out of the
// program: the unwinder, the exception classes with their strings, and the terminate handler that
// formats the exception's demangled type name. The nothrow forms of new still answer null, as
// the program's own checks expect. No new-handler is ever installed, so none is called.
//
// Linked into the programs only (switch_runtime_end): the tests link the same libraries with
// GoogleTest's exceptions and the library's own definitions.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
void* Allocate(std::size_t size) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}

[[noreturn]] void EndLikeUnhandled() noexcept
{
    std::abort();
}
} // namespace

// The library's operator delete releases with free, which fits these.
void* operator new(std::size_t size)
{
    void* memory = Allocate(size);
    if (memory == nullptr)
    {
        EndLikeUnhandled();
    }
    return memory;
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

// What the standard containers and allocators call instead of throwing (GCC's library). Code that
// reaches another of those in the same object of the library makes the link fail (that object's
// definitions clash with these): add that one here. A few live in objects of their own and link
// without a word, bringing the whole machinery back (std::function's __throw_bad_function_call,
// for one): the programs' check of their files (programs_without_exceptions) names them.
namespace std
{
[[noreturn]] void __throw_bad_alloc()
{
    EndLikeUnhandled();
}

[[noreturn]] void __throw_bad_array_new_length()
{
    EndLikeUnhandled();
}

[[noreturn]] void __throw_length_error(const char*)
{
    EndLikeUnhandled();
}
} // namespace std
