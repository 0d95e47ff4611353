#pragma once
namespace talvex::reports {

// Registers "ReportXlsFactory" (instance name "ReportXls"), which makes a new TReportXls for
// each "CreateInstance". Call once at start-up, after the kernel's.
void RegisterReportXlsFactory();

}  // namespace talvex::reports
