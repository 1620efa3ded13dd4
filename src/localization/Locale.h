#pragma once
// Chooses the language from the device locale ("microedition.locale") unless the application
// property "Force-Locale" says otherwise ("menu", "auto-<code>" or a code).
#include <optional>

#include "localization/ILocale.h"

namespace localization {

class Locale : public virtual ILocale {
  public:
    Locale() = default;
    virtual const char* getClassTypeName() const { return "localization.Locale"; }

    int32_t chooseLanguage(const std::shared_ptr<core::Corelet>& corelet,
                           const core::ArrayRef<core::String>& codes, int32_t current, bool flag) override;
    // The index of the code that the device locale names, or -1.
    virtual int32_t detectLanguage(const core::ArrayRef<core::String>& codes);

    // The same choice for a given value of "Force-Locale" (nothing: the property is absent).
    int32_t chooseLanguageFor(const std::optional<core::String>& forceLocale,
                              const core::ArrayRef<core::String>& codes, int32_t current, bool flag);

    // Lower case (ASCII letters) and without leading and trailing characters up to U+0020.
    static core::String lowerTrim(const core::String& s);
};

}  // namespace localization
