// The page finds every element of its user interface by id.
export const $ = (id) => document.getElementById(id);
