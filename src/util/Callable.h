#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace tev {

// A reference to a function applied to one argument: a plain function called with
// (argument, context), a context-first function called with (context, argument), or an
// owned function object called with the argument alone.
template <typename Argument, typename Result = std::int32_t>
class Callable {
public:
    enum Form : std::uint32_t { kEmpty = 0, kPlain = 1, kContextFirst = 2, kFunctionObject = 3 };
    using PlainFunction = Result (*)(Argument&, void* context);
    using ContextFirstFunction = Result (*)(void* context, Argument&);
    using FunctionObject = std::function<Result(Argument&)>;

    Callable() = default;
    Callable(PlainFunction function, void* context)
        : plain_(function), context_(context), form_(function ? kPlain : kEmpty) {}
    Callable(ContextFirstFunction function, void* context)
        : contextFirst_(function), context_(context), form_(function ? kContextFirst : kEmpty) {}
    // An empty function object makes an empty Callable.
    explicit Callable(FunctionObject function)
        : object_(function ? std::make_unique<FunctionObject>(std::move(function)) : nullptr),
          form_(object_ ? kFunctionObject : kEmpty) {}

    Callable(const Callable& other) { *this = other; }
    Callable(Callable&& other) noexcept = default;
    Callable& operator=(const Callable& other) {
        if (this == &other) return *this;
        plain_ = other.plain_;
        contextFirst_ = other.contextFirst_;
        context_ = other.context_;
        form_ = other.form_;
        object_ = other.object_ ? std::make_unique<FunctionObject>(*other.object_) : nullptr;
        return *this;
    }
    Callable& operator=(Callable&& other) noexcept = default;

    bool HasTarget() const { return plain_ || contextFirst_ || object_; }
    Form GetForm() const { return form_; }

    // Without a target the result is Result's default value.
    Result operator()(Argument& argument) const {
        switch (form_) {
            case kContextFirst:
                return contextFirst_ ? contextFirst_(context_, argument) : Result{};
            case kFunctionObject:
                return object_ ? (*object_)(argument) : Result{};
            default:
                return plain_ ? plain_(argument, context_) : Result{};
        }
    }

private:
    PlainFunction plain_ = nullptr;
    ContextFirstFunction contextFirst_ = nullptr;
    std::unique_ptr<FunctionObject> object_;
    void* context_ = nullptr;
    Form form_ = kEmpty;
};

}  // namespace tev
