#pragma once

#include <QObject>

// Declares an observable property: a Q_PROPERTY with its getter, a setter that notifies
// only on a real change, the NOTIFY signal and the member. Setters run on the owner's
// thread only (asserted in debug builds); types with commas need an alias first.
#define MM_OBSERVABLE(Type, name, Setter)                                                          \
    Q_PROPERTY(Type name READ name NOTIFY name##Changed)                                           \
public:                                                                                            \
    const Type& name() const { return name##_; }                                                   \
    void Setter(const Type& value) {                                                               \
        Q_ASSERT(QThread::currentThread() == thread());                                            \
        if (name##_ == value)                                                                      \
            return;                                                                                \
        name##_ = value;                                                                           \
        Q_EMIT name##Changed();                                                                    \
    }                                                                                              \
    Q_SIGNAL void name##Changed();                                                                 \
                                                                                                   \
private:                                                                                           \
    Type name##_ {}
