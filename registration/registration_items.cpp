/*
 * Holds the fixed table of items that registering, unregistering and checking all walk. The order
 * of its rows decides the order of the run, so a new row belongs below the rows it refers to.
 */
#include "registration/registration_items.h"

namespace {

// Each class named by a native file type has its own row above; the five qor extensions share
// KD.Document.190.
constexpr RegistrationItem kSequence[] = {
    CoreItem(),

    DocumentClassItem(u"UX.Document"),
    DocumentClassItem(u"KD.Document.190"),
    DocumentClassItem(u"TelvarDigitizer.Document"),

    NativeFileTypeItem(u"zur", u"UX.Document"),
    NativeFileTypeItem(u"qor80", u"KD.Document.190"),
    NativeFileTypeItem(u"qor70", u"KD.Document.190"),
    NativeFileTypeItem(u"qor60", u"KD.Document.190"),
    NativeFileTypeItem(u"qor50", u"KD.Document.190"),
    NativeFileTypeItem(u"qor", u"KD.Document.190"),
    NativeFileTypeItem(u"wox", u"TelvarDigitizer.Document"),

    StitchFileTypeItem(u"arx"),
    StitchFileTypeItem(u"pes"),
    StitchFileTypeItem(u"pec"),
    StitchFileTypeItem(u"emd"),
    StitchFileTypeItem(u"gnc"),
    StitchFileTypeItem(u"hus"),
    StitchFileTypeItem(u"shv"),
    StitchFileTypeItem(u"vp3"),
    StitchFileTypeItem(u"vip"),
    StitchFileTypeItem(u"sew"),
    StitchFileTypeItem(u"exp"),
    StitchFileTypeItem(u"pcs"),
    StitchFileTypeItem(u"pcd"),
    StitchFileTypeItem(u"pcq"),
    StitchFileTypeItem(u"pcm"),
    StitchFileTypeItem(u"csd"),
    StitchFileTypeItem(u"xxx"),
    StitchFileTypeItem(u"dst"),
    StitchFileTypeItem(u"jef"),
    StitchFileTypeItem(u"jpx"),
};

}  // namespace

// The span views a table that lives as long as the program; ItemsInRunOrder copies it before
// reversing.
std::span<const RegistrationItem> RegistrationSequence() { return kSequence; }
