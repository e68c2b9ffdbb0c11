#pragma once

#include <QString>

namespace i18n {

enum class PlaceholderFill { First, Every };

// Replaces the placeholder "<%name>" in a translated text with value: only its first
// occurrence, or every one. Letter case counts; a text without the placeholder is
// returned unchanged.
QString fillPlaceholder(const QString &text, const QString &name, const QString &value,
                        PlaceholderFill fill = PlaceholderFill::First);

} // namespace i18n
