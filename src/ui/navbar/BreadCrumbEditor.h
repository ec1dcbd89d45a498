#pragma once

// What edit mode of the breadcrumb strip needs of an editor: it covers the strip while the user
// types a path.

#include <QString>

class QWidget;

namespace kiv {

class TCustomBreadCrumbControl;

class IBreadCrumbEditor
{
public:
    virtual ~IBreadCrumbEditor() = default;
    virtual void Attach(TCustomBreadCrumbControl& pHost) = 0;
    // Shows and focuses the editor.
    virtual void Show() = 0;
    virtual QString Text() const = 0;
    virtual void SetText(const QString& pText) = 0;
    virtual void Hide() = 0;
    // Opens the editor's list (the paths typed before).
    virtual void DropDown() = 0;
    virtual QWidget* Control() = 0;
};

} // namespace kiv
