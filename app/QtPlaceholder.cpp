// Keeps the Qt layer a library until its first widgets arrive.
namespace {}
