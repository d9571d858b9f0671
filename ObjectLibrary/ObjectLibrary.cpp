// Reusable modules and engine parts built on the framework; the library's units follow.
