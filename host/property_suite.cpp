// OfxPropertySuiteV1 over PropertySet; every non-OK status is reported to the host.
#include <string>

#include "host/host.hpp"
#include "host/suites.hpp"

namespace lumeq::host {

namespace {

template <class F>
OfxStatus onSet(const char* function, OfxPropertySetHandle handle, const char* property, F&& work) {
    PropertySet* set = PropertySet::fromHandle(handle);
    if (set == nullptr) {
        reportSuiteError(nullptr, function, quotedName(property) + " on a handle that is not a property set",
                         kOfxStatErrBadHandle);
        return kOfxStatErrBadHandle;
    }
    const OfxStatus status = work(*set);
    if (status != kOfxStatOK) {
        reportSuiteError(set->host(), function, quotedName(property) + " of " + set->what(), status);
    }
    return status;
}

template <class T>
OfxStatus set(OfxPropertySetHandle h, const char* name, int index, T value, const char* function) {
    return onSet(function, h, name, [&](PropertySet& s) { return s.suiteSet<T>(name, index, value); });
}
template <class T>
OfxStatus setN(OfxPropertySetHandle h, const char* name, int count, const T* values, const char* function) {
    return onSet(function, h, name, [&](PropertySet& s) { return s.suiteSetN<T>(name, count, values); });
}
template <class T>
OfxStatus get(OfxPropertySetHandle h, const char* name, int index, T* value, const char* function) {
    return onSet(function, h, name, [&](PropertySet& s) { return s.suiteGet<T>(name, index, value); });
}
template <class T>
OfxStatus getN(OfxPropertySetHandle h, const char* name, int count, T* values, const char* function) {
    return onSet(function, h, name, [&](PropertySet& s) { return s.suiteGetN<T>(name, count, values); });
}

OfxStatus propSetPointer(OfxPropertySetHandle h, const char* name, int index, void* value) {
    return set<void*>(h, name, index, value, "propSetPointer");
}
OfxStatus propSetString(OfxPropertySetHandle h, const char* name, int index, const char* value) {
    return set<const char*>(h, name, index, value, "propSetString");
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* name, int index, double value) {
    return set<double>(h, name, index, value, "propSetDouble");
}
OfxStatus propSetInt(OfxPropertySetHandle h, const char* name, int index, int value) {
    return set<int>(h, name, index, value, "propSetInt");
}
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char* name, int count, void* const* values) {
    return setN<void*>(h, name, count, values, "propSetPointerN");
}
OfxStatus propSetStringN(OfxPropertySetHandle h, const char* name, int count, const char* const* values) {
    return setN<const char*>(h, name, count, values, "propSetStringN");
}
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char* name, int count, const double* values) {
    return setN<double>(h, name, count, values, "propSetDoubleN");
}
OfxStatus propSetIntN(OfxPropertySetHandle h, const char* name, int count, const int* values) {
    return setN<int>(h, name, count, values, "propSetIntN");
}
OfxStatus propGetPointer(OfxPropertySetHandle h, const char* name, int index, void** value) {
    return get<void*>(h, name, index, value, "propGetPointer");
}
OfxStatus propGetString(OfxPropertySetHandle h, const char* name, int index, char** value) {
    return get<char*>(h, name, index, value, "propGetString");
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* name, int index, double* value) {
    return get<double>(h, name, index, value, "propGetDouble");
}
OfxStatus propGetInt(OfxPropertySetHandle h, const char* name, int index, int* value) {
    return get<int>(h, name, index, value, "propGetInt");
}
OfxStatus propGetPointerN(OfxPropertySetHandle h, const char* name, int count, void** values) {
    return getN<void*>(h, name, count, values, "propGetPointerN");
}
OfxStatus propGetStringN(OfxPropertySetHandle h, const char* name, int count, char** values) {
    return getN<char*>(h, name, count, values, "propGetStringN");
}
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char* name, int count, double* values) {
    return getN<double>(h, name, count, values, "propGetDoubleN");
}
OfxStatus propGetIntN(OfxPropertySetHandle h, const char* name, int count, int* values) {
    return getN<int>(h, name, count, values, "propGetIntN");
}
OfxStatus propReset(OfxPropertySetHandle h, const char* name) {
    return onSet("propReset", h, name, [&](PropertySet& s) { return s.suiteReset(name); });
}
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* name, int* count) {
    return onSet("propGetDimension", h, name, [&](PropertySet& s) { return s.suiteDimension(name, count); });
}

const OfxPropertySuiteV1 kTable = {
    .propSetPointer = propSetPointer,
    .propSetString = propSetString,
    .propSetDouble = propSetDouble,
    .propSetInt = propSetInt,
    .propSetPointerN = propSetPointerN,
    .propSetStringN = propSetStringN,
    .propSetDoubleN = propSetDoubleN,
    .propSetIntN = propSetIntN,
    .propGetPointer = propGetPointer,
    .propGetString = propGetString,
    .propGetDouble = propGetDouble,
    .propGetInt = propGetInt,
    .propGetPointerN = propGetPointerN,
    .propGetStringN = propGetStringN,
    .propGetDoubleN = propGetDoubleN,
    .propGetIntN = propGetIntN,
    .propReset = propReset,
    .propGetDimension = propGetDimension,
};

}  // namespace

const OfxPropertySuiteV1& propertySuiteTable() { return kTable; }

}  // namespace lumeq::host
