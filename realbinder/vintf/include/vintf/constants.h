// servicemanager includes it; nothing of it is used outside libvintf's own paths.
#pragma once
