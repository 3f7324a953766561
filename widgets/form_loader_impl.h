/*
 * Looks up a form control by object name among all of the owner's descendants, and throws IoError
 * instead of returning null.
 */
#pragma once
#include "common/errors.h"

#include <QWidget>

#include <string>

namespace selkora {

template <typename T> T* form_control(QWidget* owner, const char* name) {
    T* control = owner->findChild<T*>(QString::fromLatin1(name));
    if (!control)
        throw IoError(std::string("Form control ") + name + " is missing");
    return control;
}

} // namespace selkora
