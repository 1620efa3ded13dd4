// Placeholder translation unit until the writer library lands.
namespace respack {}
